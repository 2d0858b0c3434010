// The straightforward build of the tools on the C library's formatted input
// and output, streaming and without error handling: the baseline of the
// benchmark, compiled only for it.
#include <cstdio>

#ifdef PLAIN_TALLY
int main() {
    std::FILE* in = std::fopen("datos.txt", "r");
    std::FILE* out = std::fopen("N.txt", "w");
    int count = 0;
    while (std::fscanf(in, "%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\n") != EOF)
        ++count;
    std::fprintf(out, "%d\n", count);
}
#else
int main() {
    std::FILE* pure = std::fopen("z_Output_pure.txt", "r");
    std::FILE* result = std::fopen("z_Output.txt", "r");
    std::FILE* count = std::fopen("N.txt", "r");
    std::FILE* table = std::fopen("zz_abs_enh.txt", "w");
    std::FILE* params = std::fopen("datos.txt", "r");
    int n = 0;
    std::fscanf(count, "%d\n", &n);
    std::fprintf(table, "rcore\tfcoat\tAbsorption_enhancement\n");
    double p = 0, r = 0, rcore = 0, fcoat = 0;
    for (int i = 0; i < n; ++i) {
        std::fscanf(pure, "%*d\t%*lf\t%*lf\t%lf\t%*lf\t%*lf\n", &p);
        std::fscanf(result, "%*d\t%*lf\t%*lf\t%lf\t%*lf\t%*lf\n", &r);
        std::fscanf(params, "%*lf\t%*lf\t%lf\t%*lf\t%*lf\t%*lf\t%lf\t%*lf\t%*lf\n", &rcore, &fcoat);
        std::fprintf(table, "%lf\t%lf\t%lf\n", rcore, fcoat, r / p);
    }
}
#endif
