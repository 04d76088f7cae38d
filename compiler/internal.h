// What the compiler's own files share and no other folder uses.
#pragma once

// Forgets the registry's name index; ResetProgramModel's part of it.
void ResetNameIndex();
