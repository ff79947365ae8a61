// The registry entries of one class, as a table of rows (key, value name,
// data) below a classes key: what registration writes, in the table's order,
// what unregistration removes, and what the tests expect to find.
#pragma once

#include "object/object_info.h"
#include "platform/automation.h"
#include "server/registration_keys.h"

class ClassEntries {
public:
    struct Entry {
        const WCHAR* key;          // below the classes key
        const WCHAR* valueName;    // null: the key's default value
        const WCHAR* data;         // REG_SZ text; null: the key alone, empty
    };
    static constexpr int Count = 12;

    // The entries of the class of `record`, whose ProgIDs begin with
    // `libraryName`, served by the module at `modulePath` (empty for the
    // entries unregistration needs). ok() is false when a text does not fit.
    ClassEntries(const AutomationObjectInfo& record, const char* libraryName, const GUID& libraryId,
                 const WCHAR* modulePath);
    ClassEntries(const ClassEntries&) = delete;
    ClassEntries& operator=(const ClassEntries&) = delete;

    bool ok() const { return ok_; }
    Entry operator[](int index) const;

    // The keys whose trees hold the entries: the class key ("CLSID\{...}")
    // and the two ProgIDs, version-independent first.
    const WCHAR* ClassKey() const { return text_[ClassKeyText]; }
    const WCHAR* ProgId() const { return text_[ProgIdText]; }
    const WCHAR* VersionedProgId() const { return text_[VersionedProgIdText]; }
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    const WCHAR* ClassId() const { return text_[ClassIdText]; }

    enum Text {
        ClassKeyText, ProgIdText, VersionedProgIdText, DescriptionText, ClassIdText, LibraryIdText,
        ModulePathText, ApartmentText, NoText, TextCount = NoText
    };

private:
    WCHAR text_[TextCount][RegistryTextSize] = {};
    WCHAR key_[Count][RegistryTextSize] = {};
    bool ok_ = true;
};
