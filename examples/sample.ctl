examples/sample-in.txt
examples/sample-out.txt
2,4
10,1
