// A stand-in for the real stub in the package-image tests: a console program
// that only proves its image still loads and runs.
int main() { return 0; }
