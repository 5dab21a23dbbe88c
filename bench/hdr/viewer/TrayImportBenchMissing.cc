// Stands in for the tray import benchmark where the build did not find
// libvips, its anchor: it fails with the reason instead of timing the tray
// without the figure it is measured against.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "anchor missing: libvips was not found when this build was configured; install it "
                         "(scripts/setup-bench-deps) and configure again\n");
    return 3;
}
