#include <cstdio>

int main() {
    std::puts("skyramp");
    return 0;
}
