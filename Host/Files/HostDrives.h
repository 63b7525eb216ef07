// The mounted optical media of the machine: the folders a game CD could be
// found under.
#pragma once

#include <string>
#include <vector>

// Mount points of ISO 9660 and UDF file systems from the system's mount
// table, in table order, each ending in '/'. KT_CD_ROOTS (folders separated
// by ':') replaces the table when it is set, so a run can name its "CD"
// folders.
std::vector<std::string> host_ListCdRoots();
// Whether path is one of host_ListCdRoots (a trailing '/' or '\' ignored).
bool host_IsCdRoot(const std::string& path);
