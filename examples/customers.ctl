examples/customers.ebc
examples/customers.csv
