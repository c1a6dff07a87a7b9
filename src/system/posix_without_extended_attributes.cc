// Extended attributes where the system offers no calls the program knows
// for them: it sees none on any file, so there are none to carry over, and
// a file replaced by rename keeps only its owner, group and mode.
#include "system/posix_extended_attributes.h"

namespace plexrank {

bool copy_extended_attributes(int, int) {
  return true;
}

}  // namespace plexrank
