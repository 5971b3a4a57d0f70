/*
 * Stands in for the user: message boxes take their answers from a queue in order, countdowns leave
 * the answer to the base class, and the text of both is recorded in one list.
 */
#pragma once
// A prompter that answers from a script and records what it was asked.
#include <deque>
#include <string>
#include <vector>

#include "engine/prompter.h"

class ScriptedPrompter : public Prompter {
public:
    explicit ScriptedPrompter(std::deque<int> answers = {}) : answers_(std::move(answers)) {}
    int MessageBox(const std::string& text, unsigned /*flags*/) override {
        asked.push_back(text);
        // An exhausted script answers OK, so a test need only script the answers it cares about.
        if (answers_.empty()) return msgbox::kIdOk;
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    int Countdown(const std::string& text, int mode, int seconds) override {
        asked.push_back(text);
        return Prompter::Countdown(text, mode, seconds);
    }
    std::vector<std::string> asked;

private:
    std::deque<int> answers_;
};
