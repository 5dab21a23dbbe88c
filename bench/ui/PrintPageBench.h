// The print page benchmark's child: the same program started again to print
// the page in a process of its own.
#pragma once

// Whether this process was started as that child.
bool printPageChildRequested();
// Prints the page and ends the process with its status.
[[noreturn]] void runPrintPageChild();
