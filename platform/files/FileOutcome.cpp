/*
 * Builds failure outcomes from an errno or from a rule's own words, and tells them to the user
 * through IMessages.
 */
#include "platform/files/FileOutcome.h"

#include <cctype>
#include <cstring>
#include <string>

namespace palvick {

FileOutcome FileOutcome::OfErrno(int error) {
  // The system's own words, the same in every locale and thread.
  const char* described = ::strerrordesc_np(error);
  // A number the system has no words for becomes, for example, "error 9999".
  std::string text = described != nullptr ? described : "error " + std::to_string(error);
  if (!text.empty()) {
    // tolower is undefined for negative char values other than EOF, hence the cast to unsigned
    // char.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return {Code::kSystem, error, std::move(text)};
}

FileOutcome FileOutcome::Refused(std::string why) { return {Code::kRefused, 0, std::move(why)}; }

void TellCannotOpen(const std::string& name, const FileOutcome& outcome, IMessages& messages) {
  messages.ShowMessage("Error by opening file " + name);
  if (!outcome.Done() && !outcome.text.empty()) {
    messages.ShowCause(outcome.text);
  }
}

}  // namespace palvick
