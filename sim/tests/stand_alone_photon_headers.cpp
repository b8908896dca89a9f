// Compiled, never run: the correlator and the photon-file readers stand on
// the photons and the time base alone. Should either header bring in the
// simulated sample or its settings again, the declarations below clash with
// theirs and the tests do not build.
#include "multi_tau_correlator.h"
#include "photon_file.h"

namespace virtual_correlator {

struct SampleSettings {};
struct DetectorEffects {};
class PhotonSource {};
class RandomStream {};

}  // namespace virtual_correlator
