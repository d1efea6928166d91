#include "core/settings_record.h"

#include <algorithm>
#include <cassert>

#include "platform/byte_order.h"

namespace j6 {

namespace {

NameField ReadName(const uint8_t* p) {
  NameField name{};
  for (int i = 0; i < kNameUnits; ++i)
    name[i] = static_cast<char16_t>(LoadLe16(p + 2 * static_cast<size_t>(i)));
  return name;
}

void WriteName(uint8_t* p, const NameField& name) {
  for (int i = 0; i < kNameUnits; ++i) StoreLe16(p + 2 * static_cast<size_t>(i), name[i]);
}

}  // namespace

KeyAssignment ReadKeyAssignment(const KeySettingBytes& bytes, int index) {
  assert(index >= 0 && index < kKeyCount);
  const uint8_t* p = bytes.data() + index * kKeyAssignmentSize;
  return {LoadLe32(p), LoadLe32(p + 4), LoadLe32(p + 8)};
}

void WriteKeyAssignment(KeySettingBytes& bytes, int index, const KeyAssignment& entry) {
  assert(index >= 0 && index < kKeyCount);
  uint8_t* p = bytes.data() + index * kKeyAssignmentSize;
  StoreLe32(p, entry.keyCode);
  StoreLe32(p + 4, entry.type);
  StoreLe32(p + 8, entry.value);
}

tagMacroInfo ReadMacroInfo(const MacroSettingBytes& bytes, int index) {
  assert(index >= 0 && index < kMacroRecordCount);
  const uint8_t* p = bytes.data() + index * kMacroInfoSize;
  tagMacroInfo info;
  info.delaysRecorded = LoadLeI32(p);
  info.loopEnabled = LoadLeI32(p + 4);
  info.loopCount = LoadLeI32(p + 8);
  info.eventCount = LoadLe16(p + 12);
  for (int i = 0; i < kMacroEventCapacity; ++i) {
    const uint8_t* e = p + kMacroEventsOffset + i * kMacroEventSize;
    info.events[i] = {e[0], e[1], LoadLeI32(e + 4)};
  }
  info.name = ReadName(p + kMacroNameOffset);
  return info;
}

void WriteMacroInfo(MacroSettingBytes& bytes, int index, const tagMacroInfo& info) {
  assert(index >= 0 && index < kMacroRecordCount);
  uint8_t* p = bytes.data() + index * kMacroInfoSize;
  std::fill(p, p + kMacroInfoSize, 0);
  StoreLeI32(p, info.delaysRecorded);
  StoreLeI32(p + 4, info.loopEnabled);
  StoreLeI32(p + 8, info.loopCount);
  StoreLe16(p + 12, info.eventCount);
  for (int i = 0; i < kMacroEventCapacity; ++i) {
    uint8_t* e = p + kMacroEventsOffset + i * kMacroEventSize;
    e[0] = info.events[i].keyCode;
    e[1] = info.events[i].direction;
    StoreLeI32(e + 4, info.events[i].delay);
  }
  WriteName(p + kMacroNameOffset, info.name);
}

uint32_t ReadMacroCount(const MacroSettingBytes& bytes) {
  return LoadLe32(bytes.data() + kMacroCountOffset);
}

void WriteMacroCount(MacroSettingBytes& bytes, uint32_t count) {
  StoreLe32(bytes.data() + kMacroCountOffset, count);
}

tagCombKey ReadCombKey(const CombSettingBytes& bytes, int index) {
  assert(index >= 0 && index < kCombRecordCount);
  const uint8_t* p = bytes.data() + index * kCombKeySize;
  tagCombKey comb;
  std::copy(p, p + kCombKeysPerRecord, comb.keys.begin());
  comb.name = ReadName(p + kCombNameOffset);
  return comb;
}

void WriteCombKey(CombSettingBytes& bytes, int index, const tagCombKey& comb) {
  assert(index >= 0 && index < kCombRecordCount);
  uint8_t* p = bytes.data() + index * kCombKeySize;
  std::copy(comb.keys.begin(), comb.keys.end(), p);
  WriteName(p + kCombNameOffset, comb.name);
}

uint32_t ReadCombCount(const CombSettingBytes& bytes) {
  return LoadLe32(bytes.data() + kCombCountOffset);
}

void WriteCombCount(CombSettingBytes& bytes, uint32_t count) {
  StoreLe32(bytes.data() + kCombCountOffset, count);
}

std::u16string NameText(const NameField& field) {
  auto end = std::find(field.begin(), field.end(), u'\0');
  return {field.begin(), end};
}

void SetNameText(NameField& field, std::u16string_view text) {
  field.fill(u'\0');
  const size_t n = std::min(text.size(), static_cast<size_t>(kNameUnits - 1));
  std::copy_n(text.begin(), n, field.begin());
}

}  // namespace j6
