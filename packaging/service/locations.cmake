# Where the installed service keeps its data and where the local one listens: the units, the
# program's system settings file and the package's scripts all name them.

# The files that both service units read and quellory-update-data keeps current, the detail file and
# the country file its answers are layered on; the package's scripts link each to the packaged data
# until its first update.
set(current_data_folder /var/lib/quellory-data)
set(current_data_file ${current_data_folder}/location-data)
set(current_country_file ${current_data_folder}/country-data)
# The local service's address: on loopback, below the ports that the kernel hands out for outgoing
# connections (32768 on), and on none that /etc/services names.
set(local_service_address 127.0.0.1:28431)
set(local_socket quellory-local.socket)
set(local_service quellory-local.service)
