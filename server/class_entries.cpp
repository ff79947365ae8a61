// The table of a class's registry entries.
#include "server/class_entries.h"

namespace {

using Text = ClassEntries::Text;

// Rows name their texts by index, so one constant table serves every class; the constructor
// resolves `key` and `subkey`, operator[] resolves `data`.
struct Row {
    Text key;                  // one of the class's keys...
    const WCHAR* subkey;       // ...or a subkey of it
    const WCHAR* valueName;
    Text data;                 // NoText: the key alone
};

// The twelve entries, in the order they are written: the class key and its
// in-process server, the ProgIDs, then the rest of the class key.
constexpr Row Rows[ClassEntries::Count] = {
    {Text::ClassKeyText, nullptr, nullptr, Text::DescriptionText},
    {Text::ClassKeyText, L"InprocServer32", nullptr, Text::ModulePathText},
    {Text::ClassKeyText, L"InprocServer32", L"ThreadingModel", Text::ApartmentText},
    {Text::ProgIdText, nullptr, nullptr, Text::DescriptionText},
    {Text::ProgIdText, L"CLSID", nullptr, Text::ClassIdText},
    {Text::ProgIdText, L"CurVer", nullptr, Text::VersionedProgIdText},
    {Text::VersionedProgIdText, nullptr, nullptr, Text::DescriptionText},
    {Text::VersionedProgIdText, L"CLSID", nullptr, Text::ClassIdText},
    {Text::ClassKeyText, L"Control", nullptr, Text::NoText},
    {Text::ClassKeyText, L"VersionIndependentProgID", nullptr, Text::ProgIdText},
    {Text::ClassKeyText, L"ProgID", nullptr, Text::VersionedProgIdText},
    {Text::ClassKeyText, L"TypeLib", nullptr, Text::LibraryIdText},
};

}  // namespace

ClassEntries::ClassEntries(const AutomationObjectInfo& record, const char* libraryName,
                           const GUID& libraryId, const WCHAR* modulePath) {
    // The order matters: the class key is built from the class id, and the versioned ProgID from
    // the plain one. With library "Lib", object "Obj" and major version 2 the texts are "Lib.Obj",
    // "Lib.Obj.2" and "Obj Object". The first failure ends the chain and leaves the later texts
    // empty.
    ok_ = record.clsid && record.objectName && libraryName && modulePath &&
          StringFromGUID2(*record.clsid, text_[ClassIdText], RegistryTextSize) > 0 &&
          StringFromGUID2(libraryId, text_[LibraryIdText], RegistryTextSize) > 0 &&
          FormatText(text_[ClassKeyText], L"CLSID\\%ls", text_[ClassIdText]) &&
          FormatText(text_[ProgIdText], L"%hs.%hs", libraryName, record.objectName) &&
          FormatText(text_[VersionedProgIdText], L"%ls.%ld", text_[ProgIdText],
                     static_cast<long>(record.majorVersion)) &&
          FormatText(text_[DescriptionText], L"%hs Object", record.objectName) &&
          FormatText(text_[ModulePathText], L"%ls", modulePath) &&
          FormatText(text_[ApartmentText], L"Apartment");
    // Runs only once all texts are built, and stops at the first key that fails. Row 1 becomes
    // "CLSID\{...}\InprocServer32".
    for (int i = 0; ok_ && i < Count; ++i) {
        const Row& row = Rows[i];
        ok_ = row.subkey ? FormatText(key_[i], L"%ls\\%ls", text_[row.key], row.subkey)
                         : FormatText(key_[i], L"%ls", text_[row.key]);
    }
}

// The key and data point into this object's buffers, so an Entry must not outlive it. `index` is
// not checked: it must lie between 0 and Count - 1.
ClassEntries::Entry ClassEntries::operator[](int index) const {
    // NoText equals TextCount, one past the last text, so it has to be tested before it is used as
    // an index.
    const Row& row = Rows[index];
    return {key_[index], row.valueName, row.data == NoText ? nullptr : text_[row.data]};
}
