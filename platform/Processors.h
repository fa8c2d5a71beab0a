// How many processors this process may run on.
#pragma once

namespace qel {

// The processors of the process's affinity mask (a container's or taskset's
// share), not all the machine has: threads sized to the machine on a share of
// it only take turns. At least 1.
int UsableProcessorCount();

}  // namespace qel
