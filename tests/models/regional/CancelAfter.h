// Messages that ask to cancel once they have been asked a number of times: 0 cancels at
// the first check.
#pragma once

#include <string>

#include "platform/Messages.h"

namespace palvick::regional {

class CancelAfter final : public IMessages {
 public:
  explicit CancelAfter(int asks) : asks_(asks) {}
  void ShowMessage(const std::string&) override {}
  bool CancelRequested() override { return asks_-- <= 0; }

 private:
  int asks_;
};

}  // namespace palvick::regional
