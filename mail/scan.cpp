#include "mail/qvnmail.h"

namespace qvn {
void Scan() {}
}  // namespace qvn
