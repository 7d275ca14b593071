#include "app/KelvoApp.h"

int main(int argc, char** argv) { return kelvo::CKelvoApp::Main(argc, argv); }
