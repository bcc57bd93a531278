#pragma once
// The readers' console on the screen: text at the cursor, a real key wait.

#include "io/console.h"

namespace frognet {

class Screen;

class ScreenConsole : public Console {
 public:
  explicit ScreenConsole(Screen& scr) : scr_(scr) {}
  void text(const std::string& s) override;
  void alert(const std::string& s) override;
  void wait_key() override;
  void clean_line(int row) override;

 private:
  Screen& scr_;
};

}  // namespace frognet
