#include "Applications.h"

int main(int argc, char** argv)
{
    return runHDRProgram(argc, argv);
}
