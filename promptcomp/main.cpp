#include <cstdio>

#include "platform/console.h"
#include "promptcomp/promptcomp.h"

int main() {
  qvn::PromptCompResult result = qvn::RunPromptComp();
  dos::ConsoleFinish();
  if (!result.error.empty()) std::fprintf(stderr, "%s\n", result.error.c_str());
  return result.exit_code;
}
