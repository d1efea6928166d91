// The user's profile folder made ready when a program starts: created private, the profiles an earlier
// build kept beside the executables moved over once, and what an interrupted save or move left behind
// put right.
#pragma once

#include <string>

namespace j6 {

// Prepares `folder` (the folder of Profile.ini and Profile/):
// - creates it with mode 0700 (and missing parents), or sets an existing one of this user's to 0700;
// - when it holds neither Profile.ini nor Profile/ and `oldFolder` (the executable's directory, where
//   earlier builds kept them) holds either, moves them over: the profile files are copied first into a
//   staging folder, which then takes its place in one rename; the index follows with the entries that
//   named the old folder pointing into the new one. Only then are the old files removed, where that is
//   allowed (an installed prefix is read-only, and its copy is simply left);
// - finishes a move that was interrupted between those two renames;
// - removes the temporary files of saves whose process ended before them.
// Returns false with the reason in *error when the folder cannot be used; a move that fails is reported
// the same way and leaves the old files where they were.
bool PrepareProfileFolder(const std::string& folder, const std::string& oldFolder, std::string* error);

// The same for the user's own folder (UserDataDir) and the running executable's directory. The folder,
// or empty (with *error) when there is none to use.
std::string PrepareUserProfileFolder(std::string* error);

}  // namespace j6
