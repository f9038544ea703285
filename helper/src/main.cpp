// KorvelHelperService: runs as the service with no argument; "install" and "uninstall" manage it.

int main(int argc, char* argv[])
{
    (void)argc;
    (void)argv;
    return 0;
}
