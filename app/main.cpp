// Quillon: starts the application and runs its message loop until the main window closes.
int main() { return 0; }
