#include "core/error_text.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/error.h"
#include "xbase/error.h"

namespace keld {

namespace {

struct Reason {
  int err;
  const char* korean;
};

constexpr Reason kReasons[] = {
    {ENOENT, "파일이나 폴더가 없습니다"},
    {EACCES, "접근 권한이 없습니다"},
    {EPERM, "허용되지 않은 작업입니다"},
    {EROFS, "읽기 전용 디스크입니다"},
    {ENOSPC, "디스크에 남은 공간이 없습니다"},
    {EDQUOT, "디스크 사용 한도를 넘었습니다"},
    {EISDIR, "파일이 아니라 폴더입니다"},
    {ENOTDIR, "경로 중간에 폴더가 아닌 것이 있습니다"},
    {EBUSY, "다른 곳에서 사용 중입니다"},
    {EAGAIN, "다른 곳에서 사용 중입니다"},
    {EIO, "장치 입출력 오류입니다"},
    {EEXIST, "이미 있습니다"},
    {EMFILE, "열린 파일이 너무 많습니다"},
    {ENFILE, "열린 파일이 너무 많습니다"},
    {ENXIO, "장치가 연결되어 있지 않습니다"},
    {ENODEV, "장치가 없습니다"},
    {ENAMETOOLONG, "파일 이름이 너무 깁니다"},
    {ESTALE, "네트워크 파일이 더 이상 없습니다"},
    {ETIMEDOUT, "응답 시간이 지났습니다"},
};

bool has_hangul(std::string_view utf8) {
  // Hangul syllables and jamo are U+1100..U+11FF, U+3130..U+318F, U+AC00..U+D7A3: in UTF-8 their
  // lead bytes are 0xE1, 0xE3 and 0xEA to 0xED.
  for (unsigned char c : utf8) {
    if (c == 0xE1 || c == 0xE3 || (c >= 0xEA && c <= 0xED)) return true;
  }
  return false;
}

// What the engine was doing, by the words its messages begin with.
struct Doing {
  const char* english;
  const char* korean;
};

constexpr Doing kDoings[] = {
    {"cannot open", "파일을 열 수 없습니다"},
    {"cannot read", "파일을 읽을 수 없습니다"},
    {"cannot write", "파일에 쓸 수 없습니다"},
    {"cannot create", "파일을 만들 수 없습니다"},
    {"cannot stat", "파일 정보를 읽을 수 없습니다"},
    {"cannot empty", "파일을 비울 수 없습니다"},
    {"cannot lock", "파일을 잠글 수 없습니다"},
    {"not a regular file", "일반 파일이 아닙니다"},
    {"the file is read-only", "읽기 전용 파일입니다"},
    {"the table is read-only", "읽기 전용으로 연 테이블입니다"},
    {"not a date", "날짜가 아닌 값입니다"},
    {"not a number", "숫자가 아닌 값입니다"},
};

const char* kind_text(xbase::Error::Kind k) {
  switch (k) {
    case xbase::Error::Kind::Io:
      return "파일을 읽거나 쓸 수 없습니다";
    case xbase::Error::Kind::Format:
      return "테이블 파일의 형식이 맞지 않거나 파일이 손상되었습니다";
    case xbase::Error::Kind::Locked:
      return "다른 곳에서 사용 중인 자료라 잠글 수 없습니다";
    case xbase::Error::Kind::InUse:
      return "다른 곳에서 사용 중인 파일입니다";
    case xbase::Error::Kind::NoField:
      return "테이블에 없는 필드입니다";
    case xbase::Error::Kind::BadValue:
      return "저장하거나 읽을 수 없는 값입니다";
    case xbase::Error::Kind::Usage:
      return "프로그램이 테이블을 잘못 사용했습니다";
  }
  return "처리할 수 없습니다";
}

}  // namespace

std::string korean_reason(int err) {
  for (const Reason& r : kReasons) {
    if (r.err == err) return r.korean;
  }
  return "시스템 오류 " + std::to_string(err) + "번입니다";
}

std::string korean_error_text(const std::exception& e) {
  const auto* x = dynamic_cast<const xbase::Error*>(&e);
  const std::string message = x ? x->message() : std::string(e.what());
  if (has_hangul(message)) return message;
  if (!x) {
    // Our own rules' messages that are not yet Korean: the dialog still says so in Korean.
    return "처리할 수 없습니다 (" + message + ")";
  }
  std::string out = kind_text(x->kind());
  for (const Doing& d : kDoings) {
    if (message.rfind(d.english, 0) == 0) {
      out = d.korean;
      break;
    }
  }
  // The system's reason, as strerror worded it in the message.
  for (const Reason& r : kReasons) {
    const char* en = std::strerror(r.err);
    if (message.find(en) != std::string::npos) {
      out += ": " + std::string(r.korean);
      break;
    }
  }
  return out;
}

}  // namespace keld
