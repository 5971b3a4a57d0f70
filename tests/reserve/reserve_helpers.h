#pragma once
// Helpers of the reserve-set tests.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/prompter.h"
#include "platform/registry.h"
#include "reserve/reserve_list.h"

// A prompter that answers from a script and records what it was asked.

class ScriptedPrompter : public engine::Prompter {
public:
    explicit ScriptedPrompter(std::deque<int> answers = {}) : answers_(std::move(answers)) {}
    int MessageBox(const std::string& text, unsigned /*flags*/) override {
        asked.push_back(text);
        if (answers_.empty()) return engine::msgbox::kIdOk;
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    int Countdown(const std::string& text, int mode, int seconds) override {
        asked.push_back(text);
        return engine::Prompter::Countdown(text, mode, seconds);
    }
    std::vector<std::string> asked;

private:
    std::deque<int> answers_;
};

// The ticks of a stored set's entries, in order.
inline std::vector<int> StoredTicks(platform::Registry& store, const std::string& name) {
    reserve::CReserveList list;
    EXPECT_TRUE(list.Load(store));
    std::vector<int> ticks;
    const int index = list.FindByName(name);
    EXPECT_GE(index, 0) << name;
    if (index < 0) return ticks;
    for (const auto& e : list[index].urls) ticks.push_back(e->check);
    return ticks;
}
