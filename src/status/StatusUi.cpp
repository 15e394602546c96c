#include "status/StatusUi.h"

#include <iostream>

namespace qor::status {
namespace {
class StderrUi : public StatusUi {
 public:
  void ShowWarning(const std::string& title, const std::string& text) override {
    std::cerr << title << ": " << text << "\n";
  }
};
StderrUi g_stderrUi;
StatusUi* g_ui = nullptr;
}  // namespace

void SetStatusUi(StatusUi* ui) { g_ui = ui; }
StatusUi& CurrentStatusUi() { return g_ui ? *g_ui : g_stderrUi; }
}  // namespace qor::status
