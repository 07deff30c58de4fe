// A stand-in for the real stub in the builder's tests: a console program
// that only proves its image still loads and runs.
int main() { return 0; }
