#pragma once
// The designed pictures at the start of the window's icon list, by their places in it.
namespace DesignedIcon {
constexpr int Top = 0; // the signed-in account, at the top of the tree
constexpr int Device = 1;
constexpr int Service = 2;
constexpr int File = 5;          // any file while file-type icons are off
constexpr int DeviceOffline = 6; // a device without services: the device's picture greyed
} // namespace DesignedIcon
