#include "core/profile_file.h"

#include <algorithm>
#include <vector>

#include "platform/byte_order.h"
#include "platform/ini/whole_file.h"

namespace j6 {

namespace {

void DecodeName(const uint8_t* p, NameField& field) {
  for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<char16_t>(LoadLe16(p + 2 * i));
}

void EncodeName(const NameField& field, uint8_t* p) {
  for (size_t i = 0; i < field.size(); ++i) StoreLe16(p + 2 * i, field[i]);
}

template <size_t N>
void CopyArea(const uint8_t* from, std::array<uint8_t, N>& to) {
  std::copy_n(from, N, to.begin());
}

}  // namespace

void DecodeProfileFile(std::span<const uint8_t> bytes, tagProfileFile& profile) {
  std::vector<uint8_t> image(kProfileFileSize, 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), kProfileFileSize), image.begin());
  const uint8_t* p = image.data();
  DecodeName(p + kProfileNameOffset, profile.name);
  DecodeName(p + kProfileProgramOffset, profile.program);
  DecodeName(p + kProfileNoteOffset, profile.note);
  profile.autoSwitch = LoadLe32(p + kProfileAutoSwitchOffset);
  CopyArea(p + kProfileCombinationsOffset, profile.combinations);
  CopyArea(p + kProfileMacrosOffset, profile.macros);
  CopyArea(p + kProfileKeysOffset, profile.keys);
}

void EncodeProfileFile(const tagProfileFile& profile, std::span<uint8_t, kProfileFileSize> bytes) {
  uint8_t* p = bytes.data();
  EncodeName(profile.name, p + kProfileNameOffset);
  EncodeName(profile.program, p + kProfileProgramOffset);
  EncodeName(profile.note, p + kProfileNoteOffset);
  StoreLe32(p + kProfileAutoSwitchOffset, profile.autoSwitch);
  std::copy(profile.combinations.begin(), profile.combinations.end(), p + kProfileCombinationsOffset);
  std::copy(profile.macros.begin(), profile.macros.end(), p + kProfileMacrosOffset);
  std::copy(profile.keys.begin(), profile.keys.end(), p + kProfileKeysOffset);
}

bool ReadProfileFile(const std::string& path, tagProfileFile& profile, std::error_code& ec,
                     size_t* bytesRead) {
  const auto bytes = ReadFileStart(path, kProfileFileSize, ec);
  if (!bytes) return false;
  if (bytesRead) *bytesRead = bytes->size();
  DecodeProfileFile(*bytes, profile);
  return true;
}

bool WriteProfileFile(const std::string& path, const tagProfileFile& profile, std::error_code& ec) {
  std::vector<uint8_t> image(kProfileFileSize, 0);
  EncodeProfileFile(profile, std::span<uint8_t, kProfileFileSize>(image.data(), kProfileFileSize));
  return ReplaceFile(path, image, ec);
}

}  // namespace j6
