#pragma once
// What a worker does with the status code of an HTTP answer: go on, ask for a password,
// ask a busy server again, or end the job with an error.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

class Worker;

enum class AnswerClass { Success, Password, Busy, Error };

// 401 asks for a password only on the first request of a job; on a check or range request
// it is an error like any other status from 300 up. A 302 is a busy answer while
// redirections are disabled (with them enabled the Internet layer follows it).
AnswerClass ClassifyStatus(uint32_t status, bool first_request, bool redirection_disabled);

// The longest wait a Retry-After may ask for.
inline constexpr std::chrono::seconds kMaxRetryAfter{300};
// The wait before a busy answer is asked again: the answer's Retry-After (seconds or an HTTP
// date, against `now` in seconds since 1970), at most kMaxRetryAfter; none without one.
std::chrono::seconds RetryAfterWait(const std::optional<std::string>& retry_after, int64_t now);

// Worker thread. A busy answer: closes the request, counts it, and answers true (retry
// after the answer's Retry-After, at once without one) while the count is not above the
// run's retry count; else reports and answers false.
bool BusyRetry(Worker& worker, uint32_t status);

// Worker thread. An error answer: closes the request, reports it, sets the run's error
// flag; answers whether the status was 404. A cancel seen while reporting ends it silently.
bool ReportStatusError(Worker& worker, uint32_t status);

}  // namespace engine
