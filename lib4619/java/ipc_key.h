// The keys of the Java VM's shared objects.
#pragma once

namespace l4619::java {

// ftok of "/var/log" with letter; -1 after telling standard error why.
int get_key(int letter) noexcept;

}  // namespace l4619::java
