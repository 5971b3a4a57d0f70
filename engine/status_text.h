#pragma once
// Texts of HTTP status codes for error messages and log rows.

namespace engine {

// "No status code." for a code the table does not hold. The text is static.
const char* StatusText(int status_code);

}  // namespace engine
