#pragma once
// Where the Administrator keeps its two files. They live beside the program;
// when that folder cannot be written (an installed program), they live in
// the per-user configuration folder that also holds the registry store
// ($XDG_CONFIG_HOME/Zavolant/), seeded on first start from the copies
// installed beside the program.
#include <string>

namespace Zavolant::Admin {

// The per-user configuration folder, with a trailing separator.
std::string UserConfigFolder();

// The folder of the drivers file and the default connections file, with a
// trailing separator: ProgramFolder when it can be written, else the
// per-user folder (made when missing, mode 0700), into which the installed
// files that it lacks are copied (mode 0600).
std::string AdminDataFolder(const std::string& ProgramFolder);
// The same with the folder's writability given.
std::string AdminDataFolder(const std::string& ProgramFolder, bool Writable);

// Whether a file can be created in Folder (tried, not guessed from its mode).
bool FolderWritable(const std::string& Folder);

}  // namespace Zavolant::Admin
