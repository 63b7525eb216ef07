// What the menu handler modules share among themselves.
#pragma once

#include "Source/g_menulogic.h"
#include "Source/g_menulogic_layout.h"

// Each module's part of menulogic_Install.
void menulogic_FrontInstall();
void menulogic_NamesInstall();
void menulogic_LineupInstall();
void menulogic_ChampInstall();
