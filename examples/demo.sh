#!/bin/sh
echo "demo arrives with the report"
