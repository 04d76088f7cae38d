// The reference host program.
int main() { return 0; }
