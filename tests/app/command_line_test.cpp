/*
 * Checks how command-line words change the settings, the run state and the queue of reserve sets,
 * and which start request they make. Most tests go through Parse, which runs the parser on
 * settings with known values and flattens the results into an Outcome to compare field by field.
 * The test of start requests calls its two functions directly, since they need only the arguments.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "settings/settings.h"

using app::ParseCommandLine;
using settings::AppRunState;
using settings::AppSettings;

namespace {

// Parse fills this by position, so the order of the fields must match its return statement. Most
// are int32_t neighbours, and a swapped pair would still compile.
struct Outcome {
    bool auto_run = false;
    int32_t overwrite = 0;
    int32_t dial = 0, hang_up = 0, time_limit_on = 0, minutes = 60;
    std::string entry;
    std::vector<std::string> queue;
};

// The two default stored sets make the effect of "/ALL" visible in the queue; policy is the
// overwrite setting as stored before the parse.
Outcome Parse(const std::vector<std::string>& args, bool ras_available,
              std::vector<std::string> stored = {"s1", "s2"}, int32_t policy = 0) {
    // Each setting the tests look at is assigned here, so the expectations do not depend on the
    // defaults of AppSettings. A result of 60 minutes means that no switch touched the time.
    AppSettings settings;
    settings.ForceOverWrite = policy;
    settings.RasAutoDial = 0;
    settings.RasAutoHangUp = 0;
    settings.TimeoutHangup = 0;
    settings.TimeoutHangupTime = 60;
    settings.RasDefaultEntry = "";
    AppRunState state;
    state.RasAvailable = ras_available;
    ParseCommandLine(args, settings, state, [&] { return stored; });
    return {state.AutoRunMode,        settings.ForceOverWrite, settings.RasAutoDial,
            settings.RasAutoHangUp,   settings.TimeoutHangup,  settings.TimeoutHangupTime,
            settings.RasDefaultEntry, state.PendingReserveSets};
}

// The stored policy of 0 is the one value that an argument would change, so finding it still 0
// shows that an empty command line leaves it alone.
TEST(CommandLineTest, NoArgumentsLeaveEverythingAsStored) {
    const Outcome o = Parse({}, true, {"s1"}, 0);
    EXPECT_FALSE(o.auto_run);
    EXPECT_EQ(o.overwrite, 0);
    EXPECT_TRUE(o.queue.empty());
}

TEST(CommandLineTest, AnyArgumentMakesAnUnattendedRunThatNeverAsks) {
    struct Case {
        // Only a stored 0 is replaced, by 3; the other policies are kept as the user's choice.
        int32_t stored_policy, policy;
    } cases[] = {{0, 3}, {1, 1}, {2, 2}, {3, 3}};
    for (const Case& c : cases) {
        const Outcome o = Parse({"Daily"}, true, {}, c.stored_policy);
        EXPECT_TRUE(o.auto_run);
        EXPECT_EQ(o.overwrite, c.policy) << c.stored_policy;
    }
}

TEST(CommandLineTest, NamesAndSwitches) {
    using V = std::vector<std::string>;
    // The rows show that "/AD" turns on both dialling and hanging up, while "/HT:" turns on only
    // the time limit. Its number is read from the leading digits: "15min" gives 15 and "abc" gives
    // 0 with the limit still on. "/ALL" appends the stored sets to the names before it, so "s2" is
    // queued twice.
    struct Case {
        V args;
        int32_t dial, hang_up, time_limit_on, minutes;
        std::string entry;
        V queue;
    } cases[] = {
        // The shell has already taken the quotes off "Photo set" and "My provider".
        {{"Daily", "Photo set", "/AD:My provider", "/HT:90"},
         1,
         1,
         1,
         90,
         "My provider",
         {"Daily", "Photo set"}},
        {{"\"Photo set\"", "/AD:\"My provider\""}, 1, 1, 0, 60, "My provider", {"Photo set"}},
        {{"/AD"}, 1, 1, 0, 60, "", {}},
        {{"/AD:Dialup"}, 1, 1, 0, 60, "Dialup", {}},
        {{"/HT:abc"}, 0, 0, 1, 0, "", {}},
        {{"/HT:15min"}, 0, 0, 1, 15, "", {}},
        {{"/all", "/ad"}, 0, 0, 0, 60, "", {"/all", "/ad"}},  // letter case matters
        {{"x/AD:y"}, 1, 1, 0, 60, "y", {}},                   // a name cannot hold a switch
        {{"Daily", "", "\"\"", "Daily"}, 0, 0, 0, 60, "", {"Daily", "Daily"}},
        {{"s2", "/ALL"}, 0, 0, 0, 60, "", {"s2", "s1", "s2"}},  // not de-duplicated
    };
    for (const Case& c : cases) {
        // The binding is reported as available, as the dial-up switches would otherwise have no
        // effect.
        const Outcome o = Parse(c.args, true);
        // Added to each failure message, since the line number alone does not tell which row
        // failed.
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_TRUE(o.auto_run) << what;
        EXPECT_EQ(o.dial, c.dial) << what;
        EXPECT_EQ(o.hang_up, c.hang_up) << what;
        EXPECT_EQ(o.time_limit_on, c.time_limit_on) << what;
        EXPECT_EQ(o.minutes, c.minutes) << what;
        EXPECT_EQ(o.entry, c.entry) << what;
        EXPECT_EQ(o.queue, c.queue) << what;
    }
}

// Without the binding the switches change nothing, yet they are still recognised: they do not end
// up in the queue as names, and the name after them does.
TEST(CommandLineTest, DialUpSwitchesNeedTheDialUpBinding) {
    const Outcome o = Parse({"/AD:Dialup", "/HT:30", "Daily"}, false);
    EXPECT_EQ(o.dial, 0);
    EXPECT_EQ(o.hang_up, 0);
    EXPECT_EQ(o.time_limit_on, 0);
    EXPECT_EQ(o.queue, std::vector<std::string>{"Daily"});
}

// Only the exact words ask for the help or the version; only a name or "/ALL" queues sets.
TEST(CommandLineTest, StartRequestsAndQueuedSets) {
    using app::StartRequest;
    struct Case {
        std::vector<std::string> args;
        StartRequest request;
        // Judged apart from the request: "--help" counts as queuing because this check sees it as
        // a name. A caller therefore has to look at the request first.
        bool queues;
    };
    const Case cases[] = {
        {{}, StartRequest::Program, false},
        {{"--help"}, StartRequest::Help, true},  // a name, were it not the help
        {{"Daily", "--version"}, StartRequest::Version, true},
        {{"--version", "--help"}, StartRequest::Version, true},
        {{"--Help"}, StartRequest::Program, true},
        {{"-h"}, StartRequest::Program, true},
        {{"--helpme"}, StartRequest::Program, true},
        {{"/AD", "/AD:Mobile", "/HT:30", ""}, StartRequest::Program, false},
        {{"/ALL"}, StartRequest::Program, true},
        {{"/all"}, StartRequest::Program, true},
        {{"\"\""}, StartRequest::Program, false},
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(app::StartRequestOf(c.args), c.request) << what;
        EXPECT_EQ(app::QueuesReserveSets(c.args), c.queues) << what;
    }
}

// The run is still unattended although it has nothing to do: the argument decides that, not the
// length of the queue.
TEST(CommandLineTest, AllWithAnEmptyStoreQueuesNothing) {
    const Outcome o = Parse({"/ALL"}, true, {});
    EXPECT_TRUE(o.auto_run);
    EXPECT_TRUE(o.queue.empty());
}

}  // namespace
