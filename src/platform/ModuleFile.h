#pragma once

#include <QHash>
#include <QString>

#include <type_traits>

// Where a module of ours that is opened at first use lies: the file named by the
// environment variable when set (tests name a wrong one), else `fileName` beside the
// executable, one level up (the build tree), or in ../lib/quillmere. Empty when none is.
QString moduleFile(const char* environmentVariable, const QString& fileName);

enum class ModuleFailure { none, missing, unloadable, otherVersion };

template <typename Module>
struct OpenedModule {
    Module* module = nullptr;
    ModuleFailure failure = ModuleFailure::none;
    QString error; // the loader's reason, when unloadable
};

// Loads the library at `path` for the rest of the process and resolves `entryName`; null
// with the failure when it cannot.
QFunctionPointer moduleEntry(const QString& path, const char* entryName, ModuleFailure* failure, QString* error);

// The module at `path`, its entry (of the type `Entry` its header declares) called with the
// interface version this build speaks. Each file is opened once, and one that failed stays failed:
// every caller meets the same outcome. `first` says whether this call opened it, for
// reporting a failure once. GUI thread.
template <typename Entry, typename Module = std::remove_pointer_t<std::invoke_result_t<Entry, int>>>
const OpenedModule<Module>& openModule(const QString& path, const char* entryName, bool* first = nullptr)
{
    static QHash<QString, OpenedModule<Module>> opened;
    auto it = opened.find(path);
    if (first)
        *first = it == opened.end();
    if (it == opened.end()) {
        OpenedModule<Module> result;
        if (const QFunctionPointer entry = moduleEntry(path, entryName, &result.failure, &result.error)) {
            result.module = reinterpret_cast<Entry>(entry)(Module::interfaceVersion);
            if (!result.module)
                result.failure = ModuleFailure::otherVersion;
        }
        it = opened.insert(path, std::move(result));
    }
    return *it;
}
