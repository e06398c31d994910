// An output sink for tests that keeps what is written to either stream and every flush, in
// order, so that a test sees standard output flushed before a line on standard error.
#pragma once

#include <string>
#include <string_view>

#include "platform/output.h"

namespace histsweep::testing {

class RecordingOutput final : public Output {
 public:
  void write(Stream stream, std::string_view text) override {
    events += (stream == Stream::standardOutput ? "[out]" : "[err]") + std::string(text);
  }
  void flush() override { events += "[flush]"; }

  std::string events;
};

}  // namespace histsweep::testing
