/*
 * Defines the flag behind AudioThreadMark, one copy for each thread.
 */
#include "framework/AudioThreadMark.h"

namespace brivota
{

// Each thread starts unmarked, and a mark made on one thread leaves the answer of isCurrent() on
// the others as it was.
thread_local bool AudioThreadMark::marked = false;

} // namespace brivota
