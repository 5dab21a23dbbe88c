// The spine of ZandrelPro: brings the program up in a fixed order, runs the
// event loop and takes the program down again. Its result is the process
// exit code: the event loop's result after a normal run, 0 when the program
// stops before the loop (unsupported processor, another instance running,
// first-run folders not chosen, main window closed before the loop), -1
// when the XMP toolkit cannot be initialised.
#pragma once

int ourmain(int argc, char** argv);
