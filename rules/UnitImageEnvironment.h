// What unit images need of the running program beyond files: where relative
// paths lead, the program's own version, the sound-effects switch and the
// shared default unit picture. The shell sets these at start-up; until then
// the defaults below hold. Safe to read from any thread.
#pragma once

#include "platform/String.h"

class CVersionNumber;
class CUnitPicture;

namespace qel {

// A program-relative path as the rules write it ("Data\Images\Units\x.png")
// turned into a real one: "Data\..." lies in the data folder, other relative
// paths in the program folder; a path that starts with "/" or holds ":" is
// taken as it stands.
CString ResolveProgramPath(const CString& path);

// The program's own version, compared with a unit image's
// "ApplicationVersionRequired". Absent (all parts -1) until set; while it is
// absent no image is refused for its version.
CVersionNumber GetApplicationVersion();
void SetApplicationVersion(const CVersionNumber& version);

// The sound-effects switch (on by default); while off no select sound plays.
bool AreSoundEffectsOn();
void SetSoundEffectsOn(bool on);

// The picture shown for a unit image without one of its own (null by
// default). The caller keeps ownership.
const CUnitPicture* GetDefaultUnitPicture();
void SetDefaultUnitPicture(const CUnitPicture* picture);

}  // namespace qel
