#pragma once

#include <string>

// How the reader's printStringVector takes its list: "by reference to const", "by reference",
// "by value", or "in another form" (printerForm.cpp asks roster/RosterDemo.cpp itself).
std::string printerForm();
