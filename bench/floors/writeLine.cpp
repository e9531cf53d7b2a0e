// For scale: one write(2) and nothing else. It uses nothing of the C++ library, so a static
// build links none of it and runs no C++ start-up.
#include <unistd.h>

int main()
{
    return write(1, "one line\n", 9) == 9 ? 0 : 1;
}
