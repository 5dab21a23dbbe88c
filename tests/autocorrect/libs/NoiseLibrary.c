/* A stand-in external noise library for the binding tests, in C so the test
   executable's source glob leaves it out. Its detector answers 77 so a test
   can tell it from the built-in one; built without WITH_PREFILL it lacks one
   of the three entry points. */
struct PFCNParams;
struct PFCNProfile;

#define EXPORT __attribute__((visibility("default")))

EXPORT int NoiseDetect(struct PFCNParams* p, unsigned char* px, int format, int w, int h, int row,
                       int (*progress)(int, int, void*), void* data, struct PFCNProfile* profile)
{
    (void)p; (void)px; (void)format; (void)w; (void)h; (void)row; (void)progress; (void)data; (void)profile;
    return 77;
}

EXPORT int NoiseFilter(struct PFCNParams* p, int reserved, unsigned char* px, int format, int w, int h,
                       double mega, int row, int (*progress)(int, int, void*), void* data,
                       struct PFCNProfile* profile)
{
    (void)p; (void)reserved; (void)px; (void)format; (void)w; (void)h; (void)mega; (void)row;
    (void)progress; (void)data; (void)profile;
    return 78;
}

#ifdef WITH_PREFILL
EXPORT void PrefillParams(struct PFCNParams* p, int preset)
{
    (void)p; (void)preset;
}
#endif
