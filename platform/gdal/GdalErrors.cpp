#include "platform/gdal/GdalErrors.h"

#include <string_view>

namespace palvick {

GdalErrors::GdalErrors() { CPLPushErrorHandlerEx(&Record, this); }

GdalErrors::~GdalErrors() { CPLPopErrorHandler(); }

std::string GdalErrors::Reason(const std::string& fileName, const char* fallback) const {
  std::string_view reason = failure_;
  // "name: ..." or "name, band 1: ...": the message names the file already.
  while (!fileName.empty() && reason.starts_with(fileName) &&
         reason.find(": ") != std::string_view::npos) {
    reason.remove_prefix(reason.find(": ") + 2);
  }
  // Some drivers end their text with a line end, which would show as an empty line.
  const std::size_t end = reason.find_last_not_of(" \t\r\n");
  reason = end == std::string_view::npos ? std::string_view() : reason.substr(0, end + 1);
  return reason.empty() ? std::string(fallback) : std::string(reason);
}

void CPL_STDCALL GdalErrors::Record(CPLErr kind, CPLErrorNum number, const char* text) {
  (void)number;
  auto* self = static_cast<GdalErrors*>(CPLGetErrorHandlerUserData());
  if (self == nullptr || kind < CE_Failure || self->failed_) {
    return;
  }
  self->failed_ = true;
  try {
    self->failure_ = text != nullptr ? text : "";
  } catch (...) {
    // Called from C: nothing may leave. The fallback reason is told instead.
  }
}

}  // namespace palvick
