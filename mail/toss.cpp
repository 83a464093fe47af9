#include "mail/qvnmail.h"

namespace qvn {
void Toss() {}
}  // namespace qvn
