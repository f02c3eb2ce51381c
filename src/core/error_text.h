#pragma once
// The Korean words the station shows for a failure: the operating system's reason for a file or
// port it could not use, and the error dialog's account of an exception (the table engine and
// parts of the program speak English in their messages, which a clerk never reads as such).
#include <exception>
#include <string>

namespace keld {

// The reason of an errno value in Korean ("파일이나 폴더가 없습니다" for ENOENT...).
std::string korean_reason(int err);

// What the error dialog says went wrong, in Korean: a message that is already Korean stands as
// it is; the table engine's are told by their kind, what was being done and the system's reason.
std::string korean_error_text(const std::exception& e);

}  // namespace keld
