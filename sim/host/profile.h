// Device profiles (JSON) and the persisted state folder.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class Device;

// Keys in the order they are to be set: a profile in document order, --set in command-line
// order. Later keys may depend on earlier ones (battery.volts ends a battery.ramp).
using Settings = std::vector<std::pair<std::string, std::string>>;

// Flattens a JSON profile into dotted keys ({"screen": {"width": 320}} -> screen.width).
// Empty on success, else what is wrong with the file.
std::string LoadProfileFile(const std::string &path, std::map<std::string, std::string> *out);
std::string ParseProfileText(const std::string &json, std::map<std::string, std::string> *out);
std::string LoadProfileFile(const std::string &path, Settings *out);
std::string ParseProfileText(const std::string &json, Settings *out);

// Applies keys to the device; empty on success, else every key that was refused.
std::string ApplySettings(Device &d, const std::map<std::string, std::string> &settings);
// The same in the given order (the screen size still first: resizing clears the screen).
std::string ApplySettingsInOrder(Device &d, const Settings &settings);

// The per-user default state folder ($XDG_STATE_HOME/dgsim or ~/.local/state/dgsim).
std::string DefaultStateDir();
// Loads state.json (and the models' own files) from the folder if present.
std::string LoadState(Device &d, const std::string &dir);
// The files of the folder that a save writes (state.json and the models' own files).
std::vector<std::string> StateFiles(const Device &d);
// Saves the persisted keys and every model's files; creates the folder. Empty when all was
// saved, else which parts were not (and why) and which were.
std::string SaveState(const Device &d, const std::string &dir);

} // namespace sim
